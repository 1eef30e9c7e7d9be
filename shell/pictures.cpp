/*
 * Loads the shipped pictures from Qt resources by the path ":/name", registering the resource file
 * before every load.
 */
#include "shell/pictures.h"

// Kept outside any namespace, where Q_INIT_RESOURCE cannot be used.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {
QPixmap load(const QString &name)
{
    initResources();
    return QPixmap(QStringLiteral(":/") + name);
}
}

namespace Pictures {

QPixmap signInBackground() { return load(QStringLiteral("login_bg.jpg")); }
QPixmap mainBackground() { return load(QStringLiteral("main_bg.jpg")); }
QIcon programIcon() { return QIcon(load(QStringLiteral("appicon.png"))); }

QPixmap programIconPixmap(int size)
{
    return load(QStringLiteral("appicon.png")).scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}
