#pragma once

#include "protect/X25519Stanza.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace sigilo::ui {

// The recipients (public keys) a document is protected for, as a user gives
// them: one per line, typed, pasted or read from a recipients file (blank
// lines and lines starting with '#' are skipped, as age -R does). Each
// recipient is in it once.
class RecipientList {
public:
    RecipientList() = default;
    explicit RecipientList(const std::vector<protect::X25519Recipient>& recipients);

    // The recipients of the lines that hold one.
    [[nodiscard]] static RecipientList FromText(const QString& text);
    // What is wrong with the lines, one sentence for each wrong one naming
    // it, or that there is no recipient at all; empty when they can be used.
    [[nodiscard]] static QStringList ProblemsOf(const QString& text);

    // False when it was there already.
    bool Add(const protect::X25519Recipient& recipient);
    [[nodiscard]] bool Contains(const protect::X25519Recipient& recipient) const;
    [[nodiscard]] std::size_t Count() const { return recipients_.size(); }
    [[nodiscard]] const std::vector<protect::X25519Recipient>& Recipients() const { return recipients_; }
    // One recipient a line, each line ended.
    [[nodiscard]] QString Text() const;

private:
    std::vector<protect::X25519Recipient> recipients_;
};

} // namespace sigilo::ui
