#include "app/ProgramEnd.h"

#include "app/AppData.h"
#include "platform/ui/ApplicationForms.h"

void EndProgram() {
    ApplicationForms::DestroyAll();
    ReleaseAppData();
}
