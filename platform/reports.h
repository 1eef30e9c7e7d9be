#pragma once
// The program's two reports, the permit certificate and its annex, for the
// windows' "缮证", "打印" and "设计报表".

#include "platform/reportpreview.h"

#include <functional>

#include <QList>
#include <QVariantMap>

class QWidget;

namespace Reports {

inline const QString kCertificate = QStringLiteral("certificate");
inline const QString kAnnex = QStringLiteral("annex");

// Shows the preview when preview is true; otherwise prints straight to the
// default printer without a dialog. With no printer installed it says so and
// offers the preview instead.
void printReport(QWidget *parent, const QString &layoutName, const Report::Data &data, bool preview);

// permit: the columns of sgxkz by name (bh, fzrq, jsdw, ..., zjbh); fzrq a
// QDate or date text, htjg a number.
void printCertificate(QWidget *parent, const QVariantMap &permit, bool preview);
// header: bh, jsdw, jsdwxmfzr, fzrq, gcmc, jsdz, bz; lines: rows of sgxkz_fj.
void printAnnex(QWidget *parent, const QVariantMap &header, const QList<QVariantMap> &lines, bool preview);

void designCertificate(QWidget *parent);
void designAnnex(QWidget *parent);
void design(QWidget *parent, const QString &layoutName);

// A test sets this to act on the preview instead of showing it modally.
void setPreviewHook(std::function<void(Report::PreviewDialog &)> hook);

} // namespace Reports
