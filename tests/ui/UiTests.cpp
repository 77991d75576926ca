/*
 * Collects test classes registered by name during static initialization and runs the one named
 * first on the command line under Qt Test. When no name is given or the name is unknown, main
 * lists every registered name and returns 2. Otherwise the order is fixed: the beforeApplication
 * hook, a QApplication that lives only for the run, the test object, qExec, and then afterRun once
 * the application is gone.
 */
#include "tests/ui/UiTests.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

struct Entry {
    MakeUiTest make;
    UiTestHooks hooks;
};

std::map<std::string, Entry>& Registry()
{
    // A function-local static is built on first use, so RegisterUiTest works from other files'
    // static initializers whatever order they run in.
    static std::map<std::string, Entry> tests;
    return tests;
}

} // namespace

bool RegisterUiTest(const char* name, MakeUiTest make, UiTestHooks hooks)
{
    // With a duplicate name, emplace keeps the first entry and drops the later one.
    Registry().emplace(name, Entry{make, hooks});
    return true;
}

int main(int argc, char** argv)
{
    const auto found = argc > 1 ? Registry().find(argv[1]) : Registry().end();
    if (found == Registry().end()) {
        std::fputs("usage: sigilo_ui_tests CLASS [Qt Test options]\nclasses:", stderr);
        for (const auto& [name, entry] : Registry())
            std::fprintf(stderr, " %s", name.c_str());
        std::fputs("\n", stderr);
        return 2;
    }
    const Entry& entry = found->second;
    // Qt Test sees the class name as the program name.
    --argc;
    ++argv;
    if (entry.hooks.beforeApplication)
        entry.hooks.beforeApplication();
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setAttribute(Qt::AA_Use96Dpi, true);
        const std::unique_ptr<QObject> test = entry.make();
        status = QTest::qExec(test.get(), argc, argv);
    }
    if (entry.hooks.afterRun)
        entry.hooks.afterRun();
    return status;
}
