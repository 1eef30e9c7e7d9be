#include "shell/startup.h"

#include "platform/appsetup.h"
#include "platform/handlers.h"
#include "platform/inputmethods.h"
#include "shell/appinfo.h"
#include "shell/dataunit.h"
#include "shell/pictures.h"
#include "shell/unitlogin.h"

int runProgram(Application &app)
{
    setupApplication(app, AppInfo::productTitle);
    app.setWindowIcon(Pictures::programIcon());
    // The sign-in window says when the program ends; the sign-in window is
    // hidden while the main window runs, so closing windows must not end it.
    app.setQuitOnLastWindowClosed(false);
    // Boxes with an input method switch back to the one active now.
    InputMethods::start();

    Tdatam dataModule(&app);
    Tfrmlogin login;
    QObject::connect(&login, &Tfrmlogin::programEnds, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    login.show();
    return app.exec();
}
