/*
 * Adds ToUnicode entries for characters above U+FFFF to a PDF written by Qt. withWideCharacters
 * collects those characters from the drawn text, and PdfFile finds objects through the file's
 * single cross-reference table. pagesInOrder and unmappedGlyphs then walk the pages' content
 * streams for glyphs of Type0 fonts whose ToUnicode map lacks their code. pairedCharacters matches
 * those glyphs to the characters in order, and withMapsAppended writes the extended maps as an
 * incremental update. Any step that meets what it cannot follow makes the whole call return the
 * PDF unchanged.
 */
#include "platform/pdfunicode.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <optional>
#include <zlib.h>

namespace PdfUnicode {

namespace {

// The objects of a PDF as Qt writes it: one cross-reference table, each
// object found by its offset there.
class PdfFile {
public:
    // Keeps a reference to pdf rather than a copy, so the bytes must outlive this object; the
    // table is read once, here.
    explicit PdfFile(const QByteArray &pdf) : m_pdf(pdf) { readXref(); }

    // False when no cross-reference table was read or it listed no object in use.
    bool valid() const { return !m_offsets.isEmpty(); }
    qsizetype xrefOffset() const { return m_xref; }
    const QByteArray &trailer() const { return m_trailer; }

    // The object's dictionary (or value): its text up to "stream" or "endobj".
    QByteArray value(int object) const
    {
        const qsizetype start = bodyStart(object);
        if (start < 0)
            return {};
        // Ends at whichever keyword comes first; when neither follows, the text runs to the end of
        // the file.
        const qsizetype end = std::min(indexOr(m_pdf, "stream", start), indexOr(m_pdf, "endobj", start));
        return m_pdf.mid(start, end - start);
    }

    // The object's stream, decoded; nullopt when it cannot be read.
    std::optional<QByteArray> stream(int object) const
    {
        const qsizetype start = bodyStart(object);
        if (start < 0)
            return std::nullopt;
        const QByteArray dict = value(object);
        qsizetype data = m_pdf.indexOf("stream", start);
        // A "stream" keyword beyond the dictionary belongs to a later object, so this object has
        // none.
        if (data < 0 || data > start + dict.size())
            return std::nullopt;
        data += 6;
        // The keyword is followed by CR LF or LF before the data.
        if (m_pdf.mid(data, 2) == "\r\n")
            data += 2;
        else if (m_pdf.mid(data, 1) == "\n")
            ++data;
        // Either a direct length or an "N G R" reference whose object holds the number.
        static const QRegularExpression lengthKey(QStringLiteral("/Length\\s+(\\d+)(\\s+\\d+\\s+R)?"));
        const auto m = lengthKey.match(QString::fromLatin1(dict));
        if (!m.hasMatch())
            return std::nullopt;
        bool ok = false;
        const qsizetype length = m.captured(2).isEmpty()
                                     ? m.captured(1).toLongLong(&ok)
                                     : QString::fromLatin1(value(m.captured(1).toInt()).trimmed()).toLongLong(&ok);
        if (!ok || length < 0 || data + length > m_pdf.size())
            return std::nullopt;
        const QByteArray raw = m_pdf.mid(data, length);
        if (!dict.contains("/Filter"))
            return raw;
        // Only a single FlateDecode filter is undone; any bracket in the dictionary is taken as a
        // filter array and refused.
        if (!dict.contains("/FlateDecode") || dict.contains("["))
            return std::nullopt;
        return inflated(raw);
    }

private:
    static qsizetype indexOr(const QByteArray &a, const char *what, qsizetype from)
    {
        const qsizetype i = a.indexOf(what, from);
        // A missing keyword counts as the end of the file, so std::min picks the other one.
        return i < 0 ? a.size() : i;
    }

    qsizetype bodyStart(int object) const
    {
        const qsizetype at = m_offsets.value(object, -1);
        if (at < 0)
            return -1;
        const qsizetype obj = m_pdf.indexOf(" obj", at);
        // " obj" must sit within 24 bytes of the listed offset, or the object counts as missing.
        // For example, "12 0 obj" at 500 gives a body starting at 508.
        return obj < 0 || obj > at + 24 ? -1 : obj + 4;
    }

    static std::optional<QByteArray> inflated(const QByteArray &raw)
    {
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return std::nullopt;
        QByteArray out;
        // Inflates in 64 KiB pieces for as long as zlib returns Z_OK.
        char buffer[65536];
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.constData()));
        z.avail_in = uInt(raw.size());
        int rc = Z_OK;
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            rc = inflate(&z, Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
            // Input used up while zlib still wants more means cut-off data; the loop then ends
            // without Z_STREAM_END.
            if (rc == Z_BUF_ERROR && z.avail_in == 0)
                break;
        }
        inflateEnd(&z);
        // Only a stream inflated to its end is returned.
        if (rc != Z_STREAM_END)
            return std::nullopt;
        return out;
    }

    void readXref()
    {
        // The last startxref in the file names the table to read.
        const qsizetype mark = m_pdf.lastIndexOf("startxref");
        if (mark < 0)
            return;
        bool ok = false;
        m_xref = m_pdf.mid(mark + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
        // The offset must point at an "xref" keyword; a cross-reference stream leaves the file
        // invalid.
        if (!ok || m_xref < 0 || m_xref >= m_pdf.size() || !m_pdf.mid(m_xref).startsWith("xref"))
            return;
        const qsizetype trailer = m_pdf.indexOf("trailer", m_xref);
        if (trailer < 0)
            return;
        // The trailer dictionary's text lies between the "trailer" keyword and startxref.
        m_trailer = m_pdf.mid(trailer + 7, mark - trailer - 7);
        // Subsections of "first count" are each followed by count triplets "offset generation
        // n|f". For example, "0 2 0000000000 65535 f 0000000017 00000 n" puts object 1 at 17; free
        // entries are left out.
        const QList<QByteArray> tokens = m_pdf.mid(m_xref + 4, trailer - m_xref - 4).simplified().split(' ');
        QMap<int, qsizetype> offsets;
        for (qsizetype i = 0; i + 1 < tokens.size();) {
            const int first = tokens[i].toInt();
            const int count = tokens[i + 1].toInt();
            i += 2;
            // A count running past the tokens drops the whole table, leaving the file invalid.
            if (count < 0 || i + 3 * qsizetype(count) > tokens.size())
                return;
            for (int n = 0; n < count; ++n, i += 3)
                if (tokens[i + 2] == "n")
                    offsets.insert(first + n, tokens[i].toLongLong());
        }
        // Stored only once the whole table has parsed.
        m_offsets = offsets;
    }

    const QByteArray &m_pdf;
    QMap<int, qsizetype> m_offsets;
    QByteArray m_trailer;
    qsizetype m_xref = -1;
};

// The object number of the first "/key N G R" in dict; -1 when the key is absent or its value is
// given directly.
int reference(const QByteArray &dict, const char *key)
{
    const QRegularExpression re(QStringLiteral("/%1\\s+(\\d+)\\s+\\d+\\s+R").arg(QLatin1String(key)));
    const auto m = re.match(QString::fromLatin1(dict));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Every "N G R" reference in the text, in order.
QList<int> references(const QByteArray &text)
{
    static const QRegularExpression re(QStringLiteral("(\\d+)\\s+\\d+\\s+R"));
    QList<int> out;
    for (auto it = re.globalMatch(QString::fromLatin1(text)); it.hasNext();)
        out << it.next().captured(1).toInt();
    return out;
}

// The text of `key`'s array ("[...]") or dictionary ("<<...>>") in dict.
QByteArray entry(const QByteArray &dict, const char *key, char open, char close)
{
    const qsizetype at = dict.indexOf(QByteArray("/") + key);
    if (at < 0)
        return {};
    // No nesting: the text runs to the first close after the first open, so "<< /F1 5 0 R >>"
    // yields "< /F1 5 0 R ".
    const qsizetype from = dict.indexOf(open, at);
    const qsizetype to = dict.indexOf(close, from);
    return from < 0 || to < 0 ? QByteArray() : dict.mid(from + 1, to - from - 1);
}

QList<int> hexCodes(const QByteArray &hex, int digits)
{
    QByteArray h = hex;
    h.replace(' ', "").replace('\n', "").replace('\r', "");
    QList<int> out;
    // Whitespace is removed, then fixed-width groups are read: "0041 0042" with 4 digits gives 65
    // and 66, and a short tail is dropped.
    for (qsizetype i = 0; i + digits <= h.size(); i += digits)
        out << h.mid(i, digits).toInt(nullptr, 16);
    return out;
}

// The codes (CIDs) a ToUnicode map gives a character.
QSet<int> mappedCodes(const QByteArray &cmap)
{
    QSet<int> mapped;
    static const QRegularExpression range(
        QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(?:<([0-9A-Fa-f]+)>|\\[([^\\]]*)\\])"));
    static const QRegularExpression single(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
    const QString text = QString::fromLatin1(cmap);
    // In bfrange blocks, "<lo> <hi> <dst>" maps lo..hi, and "<lo> <hi> [<d1> <d2> ...]" maps the
    // codes one entry each in turn.
    for (qsizetype at = text.indexOf(QLatin1String("beginbfrange")); at >= 0;
         at = text.indexOf(QLatin1String("beginbfrange"), at + 1)) {
        const qsizetype end = text.indexOf(QLatin1String("endbfrange"), at);
        for (auto it = range.globalMatch(text.mid(at, end - at)); it.hasNext();) {
            const auto m = it.next();
            const int lo = m.captured(1).toInt(nullptr, 16), hi = m.captured(2).toInt(nullptr, 16);
            if (!m.captured(3).isEmpty()) {
                // A destination of zero does not count as a mapping; "<0003> <0005> <0041>" marks
                // codes 3, 4 and 5.
                if (m.captured(3).toInt(nullptr, 16) != 0)
                    for (int c = lo; c <= hi; ++c)
                        mapped.insert(c);
                continue;
            }
            static const QRegularExpression item(QStringLiteral("<([0-9A-Fa-f]+)>"));
            int c = lo;
            // Array entries past hi are ignored; codes after the last entry stay unmapped.
            for (auto el = item.globalMatch(m.captured(4)); el.hasNext() && c <= hi; ++c)
                if (el.next().captured(1).toInt(nullptr, 16) != 0)
                    mapped.insert(c);
        }
    }
    // In bfchar blocks, each "<code> <dst>" maps one code.
    for (qsizetype at = text.indexOf(QLatin1String("beginbfchar")); at >= 0;
         at = text.indexOf(QLatin1String("beginbfchar"), at + 1)) {
        const qsizetype end = text.indexOf(QLatin1String("endbfchar"), at);
        for (auto it = single.globalMatch(text.mid(at, end - at)); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(2).toInt(nullptr, 16) != 0)
                mapped.insert(m.captured(1).toInt(nullptr, 16));
        }
    }
    return mapped;
}

// font is the font object in effect (-1 before any known Tf), and code is a four-hex-digit value
// from a hex string.
struct Glyph {
    int font;
    int code;
};

// The glyphs a content stream shows, in order, with the font object each is
// shown in. False when it holds what this reader does not follow.
bool shownGlyphs(const QByteArray &content, const QHash<QByteArray, int> &fonts, QList<Glyph> &out)
{
    int font = -1;
    // Operands pile up until an operator token, which uses them and then clears them.
    QList<QByteArray> operands;
    const qsizetype n = content.size();
    auto delimiter = [](char c) { return QByteArrayView("()<>[]{}/% \t\r\n\f").contains(c); };
    for (qsizetype i = 0; i < n;) {
        const char c = content[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
            ++i;
        } else if (c == '%') {
            while (i < n && content[i] != '\n' && content[i] != '\r')
                ++i;
        } else if (c == '<' && i + 1 < n && content[i + 1] == '<') {
            // Dictionary brackets are tokens of their own, so they are not read as hex strings.
            operands << "<<";
            i += 2;
        } else if (c == '>' && i + 1 < n && content[i + 1] == '>') {
            operands << ">>";
            i += 2;
        } else if (c == '<') {
            const qsizetype end = content.indexOf('>', i);
            if (end < 0)
                return false;
            operands << content.mid(i, end - i + 1);
            i = end + 1;
        } else if (c == '(') {
            // A literal string, with nested parentheses and backslash escapes, is kept whole so
            // that a show operator can refuse it.
            int depth = 0;
            qsizetype j = i;
            for (; j < n; ++j) {
                if (content[j] == '\\')
                    ++j;
                else if (content[j] == '(')
                    ++depth;
                else if (content[j] == ')' && --depth == 0)
                    break;
            }
            operands << content.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == '[' || c == ']' || c == '{' || c == '}') {
            // Array brackets are kept as tokens; TJ's kerning numbers sit among its strings and
            // are passed over below.
            operands << QByteArray(1, c);
            ++i;
        } else {
            qsizetype j = i + 1;
            while (j < n && !delimiter(content[j]))
                ++j;
            const QByteArray token = content.mid(i, j - i);
            i = j;
            // Names and numbers are operands; any other token is an operator.
            if (c == '/' || c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
                operands << token;
                continue;
            }
            if (token == "BI")
                return false; // an inline picture, whose data this reader cannot skip
            if (token == "Tf" && operands.size() >= 2) {
                // In "/F1 12 Tf" the name is second from last. Its slash is dropped to look it up
                // among the page's fonts, and an unknown name gives -1.
                font = fonts.value(operands[operands.size() - 2].mid(1), -1);
            } else if (token == "Tj" || token == "TJ" || token == "'" || token == "\"") {
                for (const QByteArray &op : operands) {
                    if (op.startsWith('('))
                        return false; // a simple font's string: not written by Qt for these fonts
                    // Each hex string of a show operator is read in four-digit groups, so
                    // <00410042> gives 0x41 and 0x42.
                    if (op.startsWith('<') && op != "<<")
                        for (int code : hexCodes(op.mid(1, op.size() - 2), 4))
                            out << Glyph{font, code};
                }
            }
            operands.clear();
        }
    }
    return true;
}

QByteArray utf16Hex(char32_t cp)
{
    // cp must be above U+FFFF, as every character from withWideCharacters is: U+20000 gives v
    // 0x10000 and "D840DC00".
    const char32_t v = cp - 0x10000;
    return QByteArray::number(0xD800 + (v >> 10), 16).toUpper() + QByteArray::number(0xDC00 + (v & 0x3FF), 16).toUpper();
}

// Four uppercase hex digits; 0x41 gives "0041".
QByteArray code4(int code) { return QByteArray::number(code, 16).toUpper().rightJustified(4, '0'); }

// The page objects in order, from the catalog's page tree; nothing when the
// tree is far larger than any document of ours.
std::optional<QList<int>> pagesInOrder(const PdfFile &file, int catalog)
{
    const int pagesRoot = reference(file.value(catalog), "Pages");
    QList<int> pages;
    // Depth first: kids go ahead of what is already queued, so pages keep document order. Root
    // kids [A B], with A holding p1 and p2 and B holding p3, give p1 p2 p3.
    QList<int> queue{pagesRoot};
    while (!queue.isEmpty()) {
        const int node = queue.takeFirst();
        const QByteArray dict = file.value(node);
        if (dict.contains("/Type /Pages")) {
            queue = references(entry(dict, "Kids", '[', ']')) + queue;
        } else if (dict.contains("/Type /Page")) {
            pages << node;
        }
        // Caps the walk by the pages gathered plus the nodes still waiting.
        if (pages.size() + queue.size() > 100000)
            return std::nullopt;
    }
    return pages;
}

// The ToUnicode maps of the fonts the pages use.
struct FontMaps {
    // -1 for a font with no readable Type0 ToUnicode map; an entry also marks a font as already
    // read.
    QHash<int, int> toUnicodeOf;  // font -> its ToUnicode stream
    QHash<int, QByteArray> cmaps; // ToUnicode stream -> its text
    QHash<int, QSet<int>> mapped; // font -> codes mapped
};

// The page's fonts by resource name; the maps of those not met before go
// into `maps`.
QHash<QByteArray, int> pageFonts(const PdfFile &file, const QByteArray &page, FontMaps &maps)
{
    const int resourcesRef = reference(page, "Resources");
    // Resources are taken by reference or, when written inline, searched for within the page's own
    // text.
    const QByteArray resources = resourcesRef >= 0 ? file.value(resourcesRef) : page;
    QHash<QByteArray, int> fonts;
    // Matches each "/Name N G R" in the Font dictionary.
    static const QRegularExpression named(QStringLiteral("/([^\\s/<>\\[\\]()]+)\\s+(\\d+)\\s+\\d+\\s+R"));
    for (auto it = named.globalMatch(QString::fromLatin1(entry(resources, "Font", '<', '>'))); it.hasNext();) {
        const auto m = it.next();
        const int font = m.captured(2).toInt();
        fonts.insert(m.captured(1).toLatin1(), font);
        if (maps.toUnicodeOf.contains(font))
            continue;
        const QByteArray fontDict = file.value(font);
        const int cmap = reference(fontDict, "ToUnicode");
        // Only Type0 fonts with a ToUnicode stream get a map, so glyphs of other fonts are never
        // reported.
        const auto text = cmap >= 0 && fontDict.contains("/Type0") ? file.stream(cmap) : std::nullopt;
        maps.toUnicodeOf.insert(font, text ? cmap : -1);
        if (text) {
            maps.cmaps.insert(cmap, *text);
            maps.mapped.insert(font, mappedCodes(*text));
        }
    }
    return fonts;
}

// The glyphs the pages show, in order, that their fonts' maps leave out;
// nothing when a page holds what this reader does not follow.
std::optional<QList<Glyph>> unmappedGlyphs(const PdfFile &file, const QList<int> &pages, FontMaps &maps)
{
    QList<Glyph> unmapped;
    for (int page : pages) {
        const QByteArray dict = file.value(page);
        const QHash<QByteArray, int> fonts = pageFonts(file, dict, maps);
        QList<Glyph> shown;
        // "/Contents" is 9 characters long; what follows it tells an array from a single
        // reference.
        const QByteArray contentsValue = dict.mid(dict.indexOf("/Contents"));
        const QList<int> contents = contentsValue.mid(9).trimmed().startsWith('[')
                                        ? references(entry(dict, "Contents", '[', ']'))
                                        : QList<int>{reference(dict, "Contents")};
        for (int content : contents) {
            const auto data = file.stream(content);
            // One unreadable stream or unsupported operator gives up on the whole document.
            if (!data || !shownGlyphs(*data, fonts, shown))
                return std::nullopt;
        }
        // Code 0 and glyphs of fonts without a map are left out. The rest are kept each time they
        // are shown, repeats included.
        for (const Glyph &g : shown)
            if (g.code != 0 && maps.toUnicodeOf.value(g.font, -1) >= 0 && !maps.mapped[g.font].contains(g.code))
                unmapped << g;
    }
    return unmapped;
}

using AddedCharacters = QMap<int, QMap<int, char32_t>>; // ToUnicode stream -> code -> character

// Glyph by glyph, character by character; one glyph stands for one
// character. Nothing when a glyph would stand for two.
std::optional<AddedCharacters> pairedCharacters(const QList<Glyph> &unmapped, const QList<char32_t> &wide,
                                                const FontMaps &maps)
{
    AddedCharacters added;
    // The caller has checked that both lists have the same length; the i-th glyph stands for the
    // i-th character.
    for (int i = 0; i < wide.size(); ++i) {
        // Keyed by ToUnicode stream, which several fonts may share.
        auto &codes = added[maps.toUnicodeOf.value(unmapped[i].font)];
        const auto known = codes.constFind(unmapped[i].code);
        // For example, code 0x0123 met with U+20000 and later with U+20001 gives nothing.
        if (known != codes.constEnd() && *known != wide[i])
            return std::nullopt;
        codes.insert(unmapped[i].code, wide[i]);
    }
    return added;
}

// Each changed map written again after the file, with a cross-reference
// section of its own that points back to Qt's. The PDF unchanged when a
// map cannot take the entries.
QByteArray withMapsAppended(const QByteArray &pdf, const PdfFile &file, int catalog, const AddedCharacters &added,
                            const FontMaps &maps)
{
    // An incremental update: the original bytes stay, and the new objects reuse the map objects'
    // numbers so that the new table points to them.
    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    QMap<int, qsizetype> offsets;
    for (auto it = added.constBegin(); it != added.constEnd(); ++it) {
        QByteArray chars;
        int inBlock = 0;
        QByteArray block;
        auto flush = [&] {
            if (inBlock)
                chars += QByteArray::number(inBlock) + " beginbfchar\n" + block + "endbfchar\n";
            inBlock = 0;
            block.clear();
        };
        for (auto c = it->constBegin(); c != it->constEnd(); ++c) {
            block += '<' + code4(c.key()) + "> <" + utf16Hex(c.value()) + ">\n";
            // Entries go in blocks of at most 100, the limit in CMap syntax, so 250 entries give
            // blocks of 100, 100 and 50.
            if (++inBlock == 100)
                flush();
        }
        flush();
        // The decoded map text; the entries go before its last endcmap, and the object is written
        // uncompressed.
        QByteArray cmap = maps.cmaps.value(it.key());
        const qsizetype end = cmap.lastIndexOf("endcmap");
        // Gives up on every map, even those already written to out.
        if (end < 0)
            return pdf;
        cmap.insert(end, chars);
        // The offset of the "N 0 obj" line, for the new table; the generation is written as 0.
        offsets.insert(it.key(), out.size());
        out += QByteArray::number(it.key()) + " 0 obj\n<< /Length " + QByteArray::number(cmap.size())
               + " >>\nstream\n" + cmap + "\nendstream\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n";
    // One subsection per object: "N 1", then a 20-byte entry of a ten-digit offset, a five-digit
    // generation, n, space and LF.
    for (auto it = offsets.constBegin(); it != offsets.constEnd(); ++it)
        out += QByteArray::number(it.key()) + " 1\n" + QByteArray::number(it.value()).rightJustified(10, '0')
               + " 00000 n \n";
    // /Size is copied, since no new object numbers are added; /Root and /Info are carried over.
    static const QRegularExpression size(QStringLiteral("/Size\\s+(\\d+)"));
    const QString trailer = QString::fromLatin1(file.trailer());
    out += "trailer\n<< /Size " + size.match(trailer).captured(1).toLatin1() + " /Root "
           + QByteArray::number(catalog) + " 0 R";
    if (const int info = reference(file.trailer(), "Info"); info >= 0)
        out += " /Info " + QByteArray::number(info) + " 0 R";
    // /Prev links back to the first table, and startxref points at the new one.
    out += " /Prev " + QByteArray::number(file.xrefOffset()) + " >>\nstartxref\n" + QByteArray::number(xref)
           + "\n%%EOF\n";
    return out;
}

} // namespace

QByteArray withWideCharacters(const QByteArray &pdf, const QString &drawn)
{
    QList<char32_t> wide;
    // Only characters above U+FFFF are looked for; drawn must list them in the order their glyphs
    // are shown.
    for (char32_t cp : drawn.toUcs4())
        if (cp > 0xFFFF)
            wide << cp;
    if (wide.isEmpty())
        return pdf;
    const PdfFile file(pdf);
    if (!file.valid())
        return pdf;
    const int catalog = reference(file.trailer(), "Root");
    const std::optional<QList<int>> pages = pagesInOrder(file, catalog);
    if (!pages)
        return pdf;
    FontMaps maps;
    const std::optional<QList<Glyph>> unmapped = unmappedGlyphs(file, *pages, maps);
    // Each unmapped glyph needs its character, so the two counts must match exactly.
    if (!unmapped || unmapped->size() != wide.size())
        return pdf;
    const std::optional<AddedCharacters> added = pairedCharacters(*unmapped, wide, maps);
    if (!added)
        return pdf;
    return withMapsAppended(pdf, file, catalog, *added, maps);
}

} // namespace PdfUnicode
