// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/lib/OpenedLibrary.h"
#include "load/kinds/LoadKind.h"
#include "load/kinds/lib/LibraryKinds.h"
#include "support/Emulation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace {

bool Mapped(const std::string& Library) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(Library) != std::string::npos)
            return true;
    return false;
}

// What a fresh start maps of the libraries, and then of those whose kinds were asked for, said
// wrong; nothing where all is right.
std::string StartComplaints() {
    std::string complaints;
    const auto expect = [&complaints](bool Holds, const std::string& What) {
        if (!Holds)
            complaints += What + "; ";
    };
    const std::pair<const TLoadKind*, const char*> kinds[] = {
        {&TCryptoKind::Descriptor, "libcrypto.so"},
        {&TFftKind::Descriptor, "libfftw3.so"},
    };
    for (const auto& [kind, library] : kinds)
        expect(!Mapped(library), std::string(library) + " mapped at start");
    for (const auto& [kind, library] : kinds)
        if (KindSupport(*kind).Supported)
            expect(Mapped(library), std::string(kind->Key) + " runs without its library");
    return complaints;
}

} // namespace

TEST(OpenedLibrary, FindsALibrarysFunctionsOrSaysWhichIsMissing) {
    struct TCase {
        const char* Library;
        const char* Function;
        bool Found;
        const char* Named; // in the reason, where not found
    };
    const TCase cases[] = {
        {"libm.so.6", "cos", true, ""},
        {"libm.so.6", "haldrix_no_such_function", false, "haldrix_no_such_function"},
        {"libhaldrix-no-such-library.so.1", "cos", false, "libhaldrix-no-such-library.so.1"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::string(test.Library) + " " + test.Function);
        TOpenedLibrary library(test.Library);
        double (*cosine)(double) = nullptr;
        library.Find(cosine, test.Function);
        const TKindSupport support = library.Support();
        EXPECT_EQ(support.Supported, test.Found);
        if (test.Found) {
            ASSERT_NE(cosine, nullptr);
            volatile double x = 0.5;
            EXPECT_EQ(cosine(x), std::cos(x));
            EXPECT_TRUE(support.Reason.empty());
        } else {
            EXPECT_EQ(cosine, nullptr);
            EXPECT_TRUE(support.Reason.starts_with("Its library cannot be loaded: "))
                << support.Reason;
            EXPECT_NE(support.Reason.find(test.Named), std::string::npos) << support.Reason;
        }
    }
}

// A missing function stays the reason, though every function asked for after it is found.
TEST(OpenedLibrary, OneMissingFunctionIsEnoughToRefuse) {
    TOpenedLibrary library("libm.so.6");
    double (*missing)(double) = nullptr;
    double (*sine)(double) = nullptr;
    library.Find(missing, "haldrix_no_such_function");
    library.Find(sine, "sin");
    EXPECT_NE(sine, nullptr);
    const TKindSupport support = library.Support();
    EXPECT_FALSE(support.Supported);
    EXPECT_NE(support.Reason.find("haldrix_no_such_function"), std::string::npos) << support.Reason;
}

// Starting maps neither OpenSSL nor FFTW, whose relocation cost every start more than a megabyte
// of memory: asking for their kinds does. A process of its own, so that no test before has asked.
TEST(OpenedLibrary, NoStartMapsTheLibrariesOfTheKindsThatOpenThem) {
    // The fresh process is this program started again, which a user-mode emulator cannot do.
    if (UnderUserModeEmulation())
        GTEST_SKIP() << "a user-mode emulator cannot start this program again";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string complaints = StartComplaints();
            std::fputs(complaints.c_str(), stderr);
            std::_Exit(complaints.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
