/*
 * Keeps the loaded identities in one flat list, each tagged with the absolute path of its file.
 * Every lookup makes its argument absolute first, so different spellings of one path match the
 * same entries.
 */
#include "ui/document/KeyRing.h"

#include <QFileInfo>

#include <algorithm>

namespace sigilo::ui {
namespace {

QString Absolute(const QString& file) { return QFileInfo(file).absoluteFilePath(); }

} // namespace

void KeyRing::Add(const QString& file, bool withPassphrase, std::vector<protect::X25519Identity> identities)
{
    const QString path = Absolute(file);
    // Drops this file's earlier identities, so adding it again moves the file to the end; an empty
    // identities list just forgets the file.
    std::erase_if(keys_, [&](const Key& k) { return k.file == path; });
    for (auto& identity : identities)
        keys_.push_back({path, withPassphrase, std::move(identity)});
}

bool KeyRing::Holds(const QString& file) const
{
    const QString path = Absolute(file);
    return std::any_of(keys_.begin(), keys_.end(), [&](const Key& k) { return k.file == path; });
}

std::vector<protect::X25519Recipient> KeyRing::RecipientsOf(const QString& file) const
{
    const QString path = Absolute(file);
    std::vector<protect::X25519Recipient> recipients;
    for (const Key& k : keys_)
        if (k.file == path)
            recipients.push_back(k.identity.Recipient());
    return recipients;
}

QStringList KeyRing::Files() const
{
    QStringList files;
    for (const Key& k : keys_)
        if (!files.contains(k.file))
            files.append(k.file);
    return files;
}

} // namespace sigilo::ui
