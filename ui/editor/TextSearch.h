#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// Finding text in the document's lines ('\n' between them), as the find box asks.
namespace sigilo::ui {

struct FindQuery {
    QString text;
    bool matchCase = false;
    bool wholeWord = false; // no letter, digit or '_' on either side
};

struct Match {
    qsizetype from = -1;
    qsizetype to = -1;
    [[nodiscard]] bool Found() const { return from >= 0; }
};

// The first match that starts at or after from.
[[nodiscard]] Match FindForward(QStringView text, const FindQuery& query, qsizetype from);
// The last match that starts before before.
[[nodiscard]] Match FindBackward(QStringView text, const FindQuery& query, qsizetype before);
// True when text[from, to) is a match of query in its place.
[[nodiscard]] bool IsMatch(QStringView text, const FindQuery& query, qsizetype from, qsizetype to);
// Every match, in order, none overlapping.
[[nodiscard]] std::vector<Match> FindAll(QStringView text, const FindQuery& query);

} // namespace sigilo::ui
