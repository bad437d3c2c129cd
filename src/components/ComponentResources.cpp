/*
 * Wraps Q_INIT_RESOURCE for components.qrc in an ordinary callable function.
 */
#include "components/ComponentResources.h"

#include <QtGlobal>

void InitComponentResources() {
    Q_INIT_RESOURCE(components);
}
