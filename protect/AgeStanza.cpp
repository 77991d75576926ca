#include "protect/AgeStanza.h"

#include <algorithm>

namespace sigilo::protect {

std::size_t StanzaView::ArgCount() const
{
    return line.empty() ? 0 : static_cast<std::size_t>(std::count(line.begin(), line.end(), ' '));
}

std::string_view StanzaView::Arg(std::size_t i) const
{
    std::string_view rest = line;
    for (; i > 0; --i) {
        const auto space = rest.find(' ');
        if (space == std::string_view::npos)
            return {};
        rest.remove_prefix(space + 1);
    }
    return rest.substr(0, rest.find(' '));
}

} // namespace sigilo::protect
