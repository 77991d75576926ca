/*
 * Plain-text search over a QStringView: forward, backward, all matches, or checking one span. Case
 * matching and whole-word bounds are optional, and an empty query never matches.
 */
#include "ui/editor/TextSearch.h"

namespace sigilo::ui {
namespace {

// Combining marks count as word characters, so an accent right after a match keeps it from being a
// whole word.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c.isMark(); }

bool Bounded(QStringView text, qsizetype from, qsizetype to)
{
    // Bounded when the match touches the text's start or end, or when its neighbours on both sides
    // are not word characters.
    return (from == 0 || !IsWordChar(text[from - 1])) && (to == text.size() || !IsWordChar(text[to]));
}

Qt::CaseSensitivity Sensitivity(const FindQuery& query)
{
    return query.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

} // namespace

Match FindForward(QStringView text, const FindQuery& query, qsizetype from)
{
    if (query.text.isEmpty())
        return {};
    const qsizetype n = query.text.size();
    // Each new candidate starts one past the last, so an overlapping candidate is still tried
    // after the whole-word check rejects one.
    for (qsizetype at = text.indexOf(query.text, from, Sensitivity(query)); at >= 0;
         at = text.indexOf(query.text, at + 1, Sensitivity(query))) {
        if (!query.wholeWord || Bounded(text, at, at + n))
            return {at, at + n};
    }
    return {};
}

Match FindBackward(QStringView text, const FindQuery& query, qsizetype before)
{
    // A before of 0 or less leaves nothing to search.
    if (query.text.isEmpty() || before <= 0)
        return {};
    const qsizetype n = query.text.size();
    // At 0 the loop stops instead of searching from -1, which lastIndexOf would read as counting
    // from the end.
    for (qsizetype at = text.lastIndexOf(query.text, before - 1, Sensitivity(query)); at >= 0;
         at = at == 0 ? -1 : text.lastIndexOf(query.text, at - 1, Sensitivity(query))) {
        if (!query.wholeWord || Bounded(text, at, at + n))
            return {at, at + n};
    }
    return {};
}

bool IsMatch(QStringView text, const FindQuery& query, qsizetype from, qsizetype to)
{
    // Only spans exactly as long as the query are compared: for query "ab" and from 3, a to of 5
    // is compared, but a to of 6 is rejected.
    if (query.text.isEmpty() || from < 0 || to > text.size() || to - from != query.text.size())
        return false;
    return text.sliced(from, to - from).compare(query.text, Sensitivity(query)) == 0 &&
           (!query.wholeWord || Bounded(text, from, to));
}

std::vector<Match> FindAll(QStringView text, const FindQuery& query)
{
    std::vector<Match> all;
    // Each search resumes at the previous match's end: in "aaaa" with query "aa" the matches are
    // [0,2) and [2,4).
    for (Match m = FindForward(text, query, 0); m.Found(); m = FindForward(text, query, m.to))
        all.push_back(m);
    return all;
}

} // namespace sigilo::ui
