/*
 * Turns free text into a list of X25519 recipients with no duplicates, kept in the order first
 * seen. ForEachKeyLine yields each non-blank line that does not start with '#', with its number.
 * FromText keeps the lines that parse and drops the rest without a word, while ProblemsOf reports
 * each bad line. Callers therefore check the text with ProblemsOf before building a list with
 * FromText.
 */
#include "ui/document/RecipientList.h"

#include "protect/AgeError.h"
#include "protect/AgeKeys.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace sigilo::ui {
namespace {

// How much of a wrong line its problem shows.
constexpr qsizetype kShown = 16;

QString FromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Every line that should hold a recipient, with its number from 1.
void ForEachKeyLine(const QString& text, const std::function<void(qsizetype, const QString&)>& each)
{
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also removes a trailing '\r', so text with CRLF line endings parses the same
        // way.
        const QString line = lines[i].trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            each(i + 1, line);
    }
}

std::optional<protect::X25519Recipient> RecipientOf(const QString& line)
{
    try {
        return protect::ParseRecipient(line.toStdString());
    } catch (const protect::KeyError&) {
        return std::nullopt;
    }
}

} // namespace

RecipientList::RecipientList(const std::vector<protect::X25519Recipient>& recipients)
{
    for (const auto& r : recipients)
        Add(r);
}

RecipientList RecipientList::FromText(const QString& text)
{
    RecipientList list;
    ForEachKeyLine(text, [&](qsizetype, const QString& line) {
        if (auto r = RecipientOf(line))
            list.Add(*r);
    });
    return list;
}

QStringList RecipientList::ProblemsOf(const QString& text)
{
    QStringList problems;
    bool any = false;
    ForEachKeyLine(text, [&](qsizetype number, const QString& line) {
        try {
            (void)protect::ParseRecipient(line.toStdString());
            // Records that at least one line parsed, so text made only of blanks and comments gets
            // the single "no recipient" problem.
            any = true;
        } catch (const protect::KeyError& e) {
            // A private key is not repeated back.
            const QString named = e.Which() == protect::KeyProblem::PrivateKey ? QString()
                                  : line.size() > kShown ? QStringLiteral(" («%1…»)").arg(line.left(kShown))
                                                         : QStringLiteral(" («%1»)").arg(line);
            // For a private key the line itself is left out of the message; other lines over 16
            // characters show only their first 16 and an ellipsis.
            problems.append(QStringLiteral("Línea %1%2: %3")
                                .arg(number)
                                .arg(named, FromUtf8(protect::KeyProblemText(e.Which(), e.Kind()))));
        }
    });
    if (problems.isEmpty() && !any)
        problems.append(QStringLiteral("Escriba o pegue al menos un destinatario (age1…)"));
    return problems;
}

bool RecipientList::Add(const protect::X25519Recipient& recipient)
{
    // Duplicates are found by a linear search; the first copy is kept and its position stays the
    // same.
    if (Contains(recipient))
        return false;
    recipients_.push_back(recipient);
    return true;
}

bool RecipientList::Contains(const protect::X25519Recipient& recipient) const
{
    return std::find(recipients_.begin(), recipients_.end(), recipient) != recipients_.end();
}

QString RecipientList::Text() const
{
    // Every recipient ends with a newline, the last one included.
    QString text;
    for (const auto& r : recipients_)
        text += FromUtf8(r.Text()) + u'\n';
    return text;
}

} // namespace sigilo::ui
