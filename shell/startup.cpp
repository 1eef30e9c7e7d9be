#include "shell/startup.h"

#include "platform/appsetup.h"
#include "platform/handlers.h"
#include "shell/appinfo.h"
#include "shell/dataunit.h"

#include <QLabel>

int runProgram(Application &app)
{
    setupApplication(app, AppInfo::productTitle);
    Tdatam dataModule(&app);

    // Until the sign-in window exists the program shows a plain window.
    QLabel placeholder(AppInfo::productTitle);
    placeholder.setObjectName(QStringLiteral("placeholder"));
    placeholder.setAlignment(Qt::AlignCenter);
    placeholder.resize(400, 200);
    placeholder.show();
    return app.exec();
}
