#pragma once
// Qt's PDF writer tells a reader which character each glyph stands for only
// for characters of the Basic Multilingual Plane: a rare ideograph such as
// 𠀀 (U+20000, CJK Extension B) is drawn and its glyph embedded, but a
// reader (pdftotext, a search, copy and paste) gets nothing for it. This
// adds the missing entries to a PDF that Qt wrote.

#include <QByteArray>
#include <QString>

namespace PdfUnicode {

// drawn: every text drawn into the PDF, page by page, in the order painted.
// Returns the PDF with the characters beyond the Basic Multilingual Plane
// mapped to their glyphs, as an incremental update that leaves Qt's bytes
// as they are. Returns it unchanged when it needs nothing, or when its
// unmapped glyphs do not match those characters one to one.
QByteArray withWideCharacters(const QByteArray &pdf, const QString &drawn);

} // namespace PdfUnicode
