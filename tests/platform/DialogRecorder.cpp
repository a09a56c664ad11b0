#include "DialogRecorder.h"

#include <gtest/gtest.h>

DialogRecorder::DialogRecorder() {
    FPrevious = SetDialogHandler([this](TComponent* Dialog) {
        Dialogs.push_back(Dialog);
        if (Choose)
            Choose(Dialog);
        return Answer;
    });
}

DialogRecorder::~DialogRecorder() {
    SetDialogHandler(std::move(FPrevious));
}

namespace {

// Outside a recorder a dialog would open and wait for a user: it fails the test instead.
class NoDialogsOpen : public ::testing::Environment {
public:
    void SetUp() override {
        SetDialogHandler([](TComponent*) {
            ADD_FAILURE() << "unexpected modal dialog";
            return false;
        });
    }
};

[[maybe_unused]] ::testing::Environment* const Installed =
    ::testing::AddGlobalTestEnvironment(new NoDialogsOpen);

} // namespace
