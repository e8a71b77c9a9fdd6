// Fuzz targets for the text rules that take outside input. One source, one binary per rule:
// CORVANE_FUZZ_RULE selects which rule this binary drives.
#include "core/text_rules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace corvane;

namespace {

// Malformed UTF-8 turns into replacement characters here, so any input yields a usable string. The
// explicit size keeps embedded NUL bytes.
QString as_text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Aborting is what the fuzzer records as a crash. Unlike `assert`, it stays active when NDEBUG is
// defined.
void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = as_text(data, size);
#if CORVANE_FUZZ_RULE == 1  // words and the command word
    const QStringList words = split_words(text);
    for (const QString& w : words) {
        check(!w.isEmpty());
        for (QChar c : w) check(!is_whitespace(c));
    }
    // Only the command word is lowercased, the arguments keep their case: "Run A b" must give
    // "run" and then "A", "b".
    check(command_word(text) == (words.isEmpty() ? QString() : words.front().toLower()));
    check(command_args(text) == (words.isEmpty() ? QStringList() : words.mid(1)));
    const QString stripped = strip(text);
    check(strip(stripped) == stripped);
#elif CORVANE_FUZZ_RULE == 2  // the cake rule
    const bool cake = is_cake_line(text);
    QString squeezed = strip(text);
    // Plain spaces go everywhere, even inside the quotes, so `Cake = "L I E"` counts. An inner tab
    // stays and makes the line an ordinary one.
    squeezed.remove(QLatin1Char(' '));
    squeezed = squeezed.toLower();
    check(cake == (squeezed == QLatin1String("cake=\"lie\"") || squeezed == QLatin1String("cake='lie'")));
#elif CORVANE_FUZZ_RULE == 3  // script decoding and line kinds
    // Strict decoding needs the raw bytes, as `text` has already lost its malformed sequences.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Utf8Result whole = decode_utf8_strict(bytes);
    // Any split into two chunks decodes the same way.
    Utf8StrictDecoder chunked;
    // The cut ranges from 0 to size, so either chunk may be empty, and it may fall inside a
    // character: "bé" is 3 bytes starting with 98, and 98 % 4 = 2 parts the two bytes of é.
    const size_t cut = size ? data[0] % (size + 1) : 0;
    // The chain stops at the first failure; `finish` runs only once both chunks were accepted.
    const bool ok = chunked.feed(bytes.substr(0, cut)) && chunked.feed(bytes.substr(cut)) && chunked.finish();
    check(ok == !whole.error.has_value());
    if (ok) {
        check(chunked.take_text() == whole.text);
        const QStringList lines = split_script_lines(whole.text);
        for (const QString& line : lines) {
            check(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
            const ScriptLine kind = classify_script_line(line);
            if (kind.kind == ScriptLineKind::Blank) check(strip(line).isEmpty());
            if (kind.kind == ScriptLineKind::Boot || kind.kind == ScriptLineKind::Plug)
                check(strip(kind.text) == kind.text);
        }
    } else {
        // The check on `ok` above guarantees that `whole.error` is set here.
        check(*chunked.error() == *whole.error);
    }
#elif CORVANE_FUZZ_RULE == 4  // start-up scan markers
    const ScanMarker marker = scan_marker(text);
    const QString s = strip(text);
    // This holds one way only: text starting with "exec" may still get another marker.
    if (marker == ScanMarker::Exec) check(s.startsWith(QLatin1String("exec")));
    if (marker == ScanMarker::Plug) check(s.startsWith(QLatin1String("plug")));
#elif CORVANE_FUZZ_RULE == 5  // gate
    const QStringList words = split_words(text);
    if (!words.isEmpty()) {
        const auto result = evaluate_gate(words.front(), words.mid(1));
        const QString type = words.front().toLower();
        const bool known = type == QLatin1String("and") || type == QLatin1String("or") ||
                           type == QLatin1String("xor") || type == QLatin1String("not");
        // The arguments play no part: "XOR" alone must give a result, "nand 1 0" none.
        check(result.has_value() == known);
    }
#elif CORVANE_FUZZ_RULE == 6  // code-point order
    const QStringList words = split_words(text);
    QStringList sorted = words;
    sort_by_code_point(sorted);
    // Asking that no element is less than its predecessor lets duplicates pass.
    for (qsizetype i = 1; i < sorted.size(); ++i) check(!code_point_less(sorted[i], sorted[i - 1]));
#else
#error "CORVANE_FUZZ_RULE names no rule"
#endif
    return 0;
}
