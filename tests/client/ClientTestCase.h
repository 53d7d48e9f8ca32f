#pragma once

#include "ClientFixture.h"
#include "UserSandbox.h"
#include "uniPelorin.h"

#include <QCoreApplication>
#include <QObject>

#include <memory>

// What every test of the client's forms starts from: private user folders for the whole
// test program (the settings store learns them once), and for each test fresh loopback
// servers with the origins pointed at them, the messages captured, and the main window
// when the test wants one.
class ClientTestCase : public QObject
{
public:
    // The web engine shares its drawing context with the widgets, as in the client.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

protected:
    void startRun() { m_sandbox = std::make_unique<UserSandbox>(); }
    void startTest() { m_fixture = std::make_unique<ClientFixture>(); }
    TfrmPelorin &openMainWindow(const MemberSettings &member = {})
    {
        m_main = std::make_unique<TfrmPelorin>();
        m_main->setMember(member);
        return *m_main;
    }
    // The window goes before the servers it may still be talking to.
    void endTest()
    {
        m_main.reset();
        m_fixture.reset();
    }

    std::unique_ptr<UserSandbox> m_sandbox;
    std::unique_ptr<ClientFixture> m_fixture;
    std::unique_ptr<TfrmPelorin> m_main;
};
