#pragma once

// Program end, after the message loop: the forms that the platform application owns are
// destroyed (the main window saves itself while AppData and AppName are in place), then AppData
// is released, which destroys the log window, and last AppName is cleared.
void EndProgram();
