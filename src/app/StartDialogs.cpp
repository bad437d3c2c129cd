/*
 * Wraps the login and open-project forms as the two callbacks of the start-up choice.
 */
#include "app/StartDialogs.h"

#include "app/LoginFrm.h"
#include "app/OpenProjectFrm.h"

TStartDialogs StartDialogs(TLoginFrm& login, TOpenProjectFrm& openProject) {
    // Both lambdas capture the forms by reference, so the forms must outlive the returned dialogs.
    return {[&login](const QString& userName) { return login.Execute(userName); },
            [&openProject] { return openProject.Execute(); }};
}
