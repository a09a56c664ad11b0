/*
 * Gives the one fixed web address that serves as home page.
 */
#include "load/HomePage.h"

QString HomePageAddress() {
    return QStringLiteral("https://en.wikipedia.org/wiki/Stress_testing_(computing)");
}
