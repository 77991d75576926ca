#include "document/Failure.h"

#include <new>
#include <utility>

namespace sigilo {

Failure::Failure(std::string file, std::string cause)
    : std::runtime_error(file.empty() ? cause : file + ": " + cause), file_(std::move(file)), cause_(std::move(cause))
{
}

std::string CurrentFailureCause()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return std::string(text::kNoMemory);
    } catch (const Failure& f) {
        return f.Cause();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return std::string(text::kUnknownError);
    }
}

std::string CurrentFailureMessage()
{
    try {
        throw;
    } catch (const Failure& f) {
        return f.what();
    } catch (...) {
        return CurrentFailureCause();
    }
}

} // namespace sigilo
