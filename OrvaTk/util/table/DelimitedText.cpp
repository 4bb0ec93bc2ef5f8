/*
 * Splits delimited text into records that may hold quoted fields, and adds or strips the
 * apostrophe that keeps a text from reading as a spreadsheet formula. readDelimited walks the text
 * once with a single cursor and a line counter. It fills one reused record and hands it to the
 * callback at each line end, at the end of the text, or after a malformed field.
 */
#include "DelimitedText.h"

namespace orva {
namespace {

bool startsFormula(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// An apostrophe before a formula's first character, or before another apostrophe.
bool startsWithGuard(std::string_view text) {
    // Example: "'=1" and "''x" count as guarded, while "'abc" and a lone "'" do not. So
    // formulaGuarded("'abc") leaves the text unchanged and the round trip still holds.
    return text.size() > 1 && text[0] == '\'' && (startsFormula(text[1]) || text[1] == '\'');
}

}  // namespace

bool needsFormulaGuard(std::string_view text) {
    return (!text.empty() && startsFormula(text[0])) || startsWithGuard(text);
}

std::string formulaGuarded(std::string_view text) {
    return needsFormulaGuard(text) ? "'" + std::string(text) : std::string(text);
}

std::string_view withoutFormulaGuard(std::string_view field) {
    return startsWithGuard(field) ? field.substr(1) : field;
}

void readDelimited(std::string_view text, char separator, const std::function<void(const DelimitedRecord&)>& onRecord) {
    DelimitedRecord record;
    std::size_t pos = 0;
    int line = 1;
    const std::size_t end = text.size();
    // Index of the next LF at or after `from`, or the end of the text.
    auto lineEndFrom = [&](std::size_t from) {
        std::size_t lf = text.find('\n', from);
        return lf == std::string_view::npos ? end : lf;
    };
    // An empty text gives no records, and a final LF does not start another one.
    while (pos < end) {
        record.fields.clear();
        record.line = line;
        record.problem.clear();
        const std::size_t recordStart = pos;
        std::string field;
        bool done = false;
        while (!done) {
            field.clear();
            if (pos < end && text[pos] == '"') {
                // A quoted field: up to the quote that is not doubled.
                std::size_t p = pos + 1;
                bool closed = false;
                while (p < end) {
                    const char c = text[p];
                    if (c == '"') {
                        if (p + 1 < end && text[p + 1] == '"') {
                            field += '"';
                            p += 2;
                            continue;
                        }
                        closed = true;
                        ++p;
                        break;
                    }
                    // Line breaks inside quotes still advance the counter, so the next record gets
                    // its correct starting line.
                    if (c == '\n') ++line;
                    field += c;
                    ++p;
                }
                if (!closed) {
                    record.problem = "a quoted field is not closed";
                    line = record.line + 1;
                    pos = lineEndFrom(recordStart);
                    pos = pos < end ? pos + 1 : end;
                    // Fields read before the bad one stay in the record alongside the problem.
                    break;
                }
                pos = p;
                // A closing quote may be followed only by the separator, an LF, a CR before an LF,
                // or a CR at the very end.
                if (pos < end && text[pos] != separator && text[pos] != '\n' &&
                    !(text[pos] == '\r' && (pos + 1 == end || text[pos + 1] == '\n'))) {
                    record.problem = "text follows a closing quote";
                    pos = lineEndFrom(pos);
                    pos = pos < end ? pos + 1 : end;
                    ++line;
                    break;
                }
            } else {
                std::size_t p = pos;
                while (p < end && text[p] != separator && text[p] != '\n') ++p;
                std::size_t stop = p;
                // A CR is trimmed only right before the LF or at the end of the text; a CR
                // anywhere else stays in the field.
                if (p < end && text[p] == '\n' && stop > pos && text[stop - 1] == '\r') --stop;
                if (p == end && stop > pos && text[stop - 1] == '\r') --stop;
                field.assign(text.substr(pos, stop - pos));
                pos = p;
            }
            record.fields.push_back(field);
            // A separator at the very end, as in "a,", leaves pos at the end. The next pass then
            // adds an empty field, giving "a" and "".
            if (pos < end && text[pos] == separator) {
                ++pos;
                continue;
            }
            // After a quoted field pos can rest on the CR; an unquoted field has already stopped
            // on the LF.
            if (pos < end && text[pos] == '\r') ++pos;
            if (pos < end && text[pos] == '\n') {
                ++pos;
                ++line;
            }
            done = true;
        }
        onRecord(record);
    }
}

}  // namespace orva
