#pragma once

#include "uniPelorinNews.h"

#include <QDir>

#include <memory>

// The notifier's form as the notifier tests make it: created, never starting the real
// client by accident (tests that want one put it in a folder of their own), polling through
// the build's real poll helper (POLL_PROGRAM, which sits beside the notifier, not the test).
// Null when the form could not be created.
inline std::unique_ptr<TfrmPelorinNews> createNewsTestForm()
{
    auto form = std::make_unique<TfrmPelorinNews>();
    if (!form->FormCreate())
        return {};
    form->FAppPath = QDir::tempPath() + QStringLiteral("/no-such-folder/");
    form->pollProgram = QStringLiteral(POLL_PROGRAM);
    return form;
}
