/*
 * Keeps the product's fixed display texts as inline constants, so every file that includes this
 * header shares one object for each text.
 */
#pragma once
// The texts that name the product, its maker and its users, kept in one place.

#include <QString>

namespace AppInfo {
inline const QString productTitle = QStringLiteral("施工许可证管理系统");
inline const QString makerNotice = QStringLiteral("本系统由本机构信息科维护");
inline const QString supportContact = QStringLiteral("信息科 内线 8001");
inline const QString supportLine = QStringLiteral("技术支持：信息科 内线 8001");
inline const QString webAddress = QStringLiteral("http://localhost/");
inline const QString organisationIntro = QStringLiteral("本软件使用单位：");
inline const QString organisationName = QStringLiteral("建设工程施工许可办公室");
inline const QString versionText = QStringLiteral("V1.0");
// The bound is written out as 4, so adding a fifth line will not compile until the bound is raised
// too.
inline const QString warningLines[4] = {
    QStringLiteral("警告：本软件仅供授权单位内部使用。"),
    QStringLiteral("未经许可，不得复制、传播本软件的"),
    QStringLiteral("全部或部分内容，不得用于其他用途，"),
    QStringLiteral("违者将依法追究责任。"),
};
inline const QString homeLink = QStringLiteral("http://localhost/");
inline const QString contactLink = QStringLiteral("mailto:support@localhost");
inline const QString supportLink = QStringLiteral("http://localhost/support");
}
