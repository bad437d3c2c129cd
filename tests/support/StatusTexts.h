#pragma once

#include "estimating/StatusView.h"

#include <QStringList>

// A status view that keeps the texts shown and ignores the progress.
struct TStatusTexts : TStatusView {
    QStringList Texts;
    void ShowStatus(const QString& text) override { Texts << text; }
    void SetProgressMaximum(int) override {}
    void SetProgressPosition(int) override {}
};
