#pragma once

#include <QObject>

#include <memory>

// The window tests are one program; each class registers under the name
// CTest runs it by (`sigilo_ui_tests tst_form1 [Qt Test options]`).
struct UiTestHooks {
    // Before the application object exists (the process has one thread).
    void (*beforeApplication)() = nullptr;
    // After the class has run and the application object is gone.
    void (*afterRun)() = nullptr;
};

using MakeUiTest = std::unique_ptr<QObject> (*)();
bool RegisterUiTest(const char* name, MakeUiTest make, UiTestHooks hooks = {});

#define SIGILO_UI_TEST(Class, name, ...)                                                                               \
    [[maybe_unused]] static const bool registered##Class = RegisterUiTest(                                             \
        name, []() -> std::unique_ptr<QObject> { return std::make_unique<Class>(); }, UiTestHooks{__VA_ARGS__})
