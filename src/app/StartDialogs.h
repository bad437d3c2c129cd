#pragma once

#include "estimating/Login.h"

class TLoginFrm;
class TOpenProjectFrm;

// The start-up choice's dialogs as the real forms.
TStartDialogs StartDialogs(TLoginFrm& login, TOpenProjectFrm& openProject);
