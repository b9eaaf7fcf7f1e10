// Local unlock: the service's answers over a platform double, the PAM layer with a
// private PAM configuration (real PAM, a check script instead of the system's
// password database), the PAM conversation, and the password prompt.
#include "core/local_unlock_service.h"
#include "platform/pam_authenticator.h"
#include "platform/ui/password_prompt_dialog.h"
#include "run_task.h"
#include "platform_doubles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>

using namespace velto;
using velto::test::runTask;
using velto::test::runUntil;
using velto::test::ScriptedAuthenticator;

namespace {

// ---- LocalUnlockService over a platform double -----------------------------------

TEST(UnlockService, AnswersThePlatformResultWithTheReasonAndOptions)
{
    // The double records every reason it is asked with and the last options, and answers yes
    // unless told otherwise.
    auto platform = std::make_shared<ScriptedAuthenticator>();
    LocalUnlockService service(platform);
    const QString reason = LocalUnlockService::reverifyReason();
    EXPECT_TRUE(runTask(service.authenticate(reason)));
    ASSERT_EQ(platform->reasons, QStringList{reason});
    // The service asks with error dialogs, sticky authentication and the sensitive-transaction
    // flag on, and biometric-only off.
    EXPECT_TRUE(platform->lastOptions.useErrorDialogs);
    EXPECT_TRUE(platform->lastOptions.stickyAuth);
    EXPECT_TRUE(platform->lastOptions.sensitiveTransaction);
    EXPECT_FALSE(platform->lastOptions.biometricOnly);

    // The same service now gets No from the platform and passes that false straight through.
    platform->answer = ScriptedAuthenticator::Answer::No; // a cancelled or failed prompt
    EXPECT_FALSE(runTask(service.authenticate(reason)));
}

TEST(UnlockService, EveryFailureAndAMissingAuthenticatorAnswerNo)
{
    // Each case configures the double one way and states whether the platform should have been
    // asked to prompt.
    struct Case {
        const char *name;
        std::function<void(ScriptedAuthenticator &)> arrange;
        bool platformAsked;
    };
    const Case cases[] = {
        {"device without local authentication", [](ScriptedAuthenticator &f) { f.supported = false; }, false},
        {"support check throws", [](ScriptedAuthenticator &f) { f.supportThrows = true; }, false},
        {"not available at prompt time",
         [](ScriptedAuthenticator &f) {
             // An error thrown at prompt time reaches the caller as a plain false, not as an
             // exception.
             f.error = std::make_exception_ptr(
                 LocalAuthError(LocalAuthError::Code::NotAvailable, QStringLiteral("no service")));
         },
         true},
        {"locked out",
         [](ScriptedAuthenticator &f) {
             f.error =
                 std::make_exception_ptr(LocalAuthError(LocalAuthError::Code::LockedOut, QStringLiteral("too many")));
         },
         true},
        {"foreign failure",
         [](ScriptedAuthenticator &f) { f.error = std::make_exception_ptr(std::runtime_error("boom")); }, true},
    };
    // A fresh double and service per case, so reasons recorded in one case never count for the
    // next.
    for (const auto &c : cases) {
        auto platform = std::make_shared<ScriptedAuthenticator>();
        c.arrange(*platform);
        LocalUnlockService service(platform);
        EXPECT_FALSE(runTask(service.authenticate(LocalUnlockService::staffStepUpReason()))) << c.name;
        // When support is missing or its check throws, the service stops before prompting and no
        // reason is recorded; the prompt-time errors come after the reason was recorded.
        EXPECT_EQ(!platform->reasons.isEmpty(), c.platformAsked) << c.name;
    }

    // With no authenticator at all, both the support check and the unlock answer false.
    LocalUnlockService none(nullptr);
    EXPECT_FALSE(runTask(none.isSupported()));
    EXPECT_FALSE(runTask(none.authenticate(LocalUnlockService::accountCreationReason(true))));

    auto throwing = std::make_shared<ScriptedAuthenticator>();
    throwing->supportThrows = true;
    // A throwing support check is absorbed by isSupported, which answers false.
    EXPECT_FALSE(runTask(LocalUnlockService(throwing).isSupported()));
}

// ---- PAM conversation -------------------------------------------------------------

struct ConversationRun {
    // The PAM status code the conversation function returned.
    int status;
    // One entry per message, nullopt where the response carried no string.
    std::vector<std::optional<std::string>> answers;
};

// Builds one message per style, all with the same prompt text, and calls the conversation function
// directly as PAM would, copying out any answers.
ConversationRun converse(const std::vector<int> &styles, const QByteArray &password)
{
    std::vector<pam_message> msgs(styles.size());
    std::vector<const pam_message *> ptrs;
    for (size_t i = 0; i < styles.size(); ++i) {
        msgs[i].msg_style = styles[i];
        msgs[i].msg = "Password: ";
        ptrs.push_back(&msgs[i]);
    }
    pam_detail::Conversation state{&password, 0};
    pam_response *resp = nullptr;
    ConversationRun run{pam_detail::converse(int(styles.size()), ptrs.data(), &resp, &state), {}};
    if (run.status == PAM_SUCCESS) {
        for (size_t i = 0; i < styles.size(); ++i) {
            // PAM has the conversation function allocate each response string and the array with
            // malloc, so each is released with free, strings before the array.
            run.answers.push_back(resp[i].resp ? std::optional<std::string>(resp[i].resp) : std::nullopt);
            std::free(resp[i].resp);
        }
        std::free(resp);
    } else {
        // A failed conversation must not hand back a response array, or it would leak.
        EXPECT_EQ(resp, nullptr);
    }
    return run;
}

TEST(UnlockPamConversation, AnswersOneHiddenPromptAndRefusesTheRest)
{
    // A space and a non-ASCII character check that the password bytes pass through unchanged.
    const QByteArray pw("hunter2 한");
    auto one = converse({PAM_PROMPT_ECHO_OFF}, pw);
    ASSERT_EQ(one.status, PAM_SUCCESS);
    EXPECT_EQ(one.answers[0], std::optional<std::string>(pw.toStdString()));

    // Info and error messages get no answer but do not stop the conversation; only the hidden
    // prompt receives the password.
    auto withInfo = converse({PAM_TEXT_INFO, PAM_ERROR_MSG, PAM_PROMPT_ECHO_OFF}, pw);
    ASSERT_EQ(withInfo.status, PAM_SUCCESS);
    EXPECT_EQ(withInfo.answers[0], std::nullopt);
    EXPECT_EQ(withInfo.answers[1], std::nullopt);
    EXPECT_EQ(withInfo.answers[2], std::optional<std::string>(pw.toStdString()));

    struct Refused {
        const char *name;
        std::vector<int> styles;
        QByteArray password;
    };
    // Each of these must end in PAM_CONV_ERR: the embedded NUL matters because a C string would
    // cut the password short after its first two bytes.
    const Refused refused[] = {
        {"second secret (e.g. a new password)", {PAM_PROMPT_ECHO_OFF, PAM_PROMPT_ECHO_OFF}, pw},
        {"visible prompt", {PAM_PROMPT_ECHO_ON}, pw},
        {"unknown style", {PAM_PROMPT_ECHO_OFF, 99}, pw},
        {"password with a NUL byte", {PAM_PROMPT_ECHO_OFF}, QByteArray("ab\0cd", 5)},
        {"no messages", {}, pw},
    };
    for (const auto &r : refused)
        EXPECT_EQ(converse(r.styles, r.password).status, PAM_CONV_ERR) << r.name;
}

// ---- PamAuthenticator against real PAM with a private configuration ---------------

class PamFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All files live in a per-test temporary directory, so the system's PAM configuration is
        // never read or touched.
        ASSERT_TRUE(m_dir.isValid());
        // The check script creates this file, which proves PAM actually ran it.
        m_marker = m_dir.filePath(QStringLiteral("ran"));
        // The check script stands in for the password database: it reads the
        // password PAM hands it and accepts exactly one.
        const QString script = m_dir.filePath(QStringLiteral("check.sh"));
        // The script touches the marker, reads at most 512 bytes of the password from standard
        // input with NUL bytes removed, and exits zero only on an exact match.
        writeFile(script, QStringLiteral("#!/bin/bash\ntouch '%1'\npw=$(head -c 512 | tr -d '\\000')\n"
                                         "[ \"$pw\" = 'correct horse 말' ]\n")
                              .arg(m_marker));
        // Owner-only permissions with execute set, since pam_exec must be able to run the script.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // When pam_exec succeeds, success=1 skips the next line; any other result is ignored, so
        // the requisite pam_deny fails at once. expose_authtok hands the password to the script on
        // standard input.
        writeFile(m_dir.filePath(QStringLiteral("velto-test")),
                  QStringLiteral("auth [success=1 default=ignore] pam_exec.so expose_authtok quiet %1\n"
                                 "auth requisite pam_deny.so\n"
                                 "auth required pam_permit.so\n"
                                 "account required pam_permit.so\n")
                      .arg(script));
        // Authentication always passes but the account stage is denied, so authenticate must
        // consult the account step as well.
        writeFile(m_dir.filePath(QStringLiteral("velto-deny")),
                  QStringLiteral("auth required pam_permit.so\naccount required pam_deny.so\n"));
    }
    // ASSERT in a void helper only returns from the helper; SetUp continues with the next file.
    static void writeFile(const QString &path, const QString &text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    // The prompt callback records each reason and returns typed, where nullopt stands for a
    // cancelled prompt; it captures this, so the authenticator must not outlive the fixture.
    PamAuthenticator make(std::optional<QByteArray> typed, const QString &service = QStringLiteral("velto-test"))
    {
        PamAuthenticator::Options o;
        o.serviceName = service;
        o.configDir = m_dir.path();
        return PamAuthenticator(
            [this, typed](QString reason) -> QCoro::Task<std::optional<QByteArray>> {
                m_prompted << reason;
                co_return typed;
            },
            o);
    }
    bool pamRan() const { return QFile::exists(m_marker); }

    QTemporaryDir m_dir;
    QString m_marker;
    QStringList m_prompted;
};

TEST_F(PamFixture, TheRightPasswordPassesAndAWrongOneFails)
{
    auto right = make(QByteArray("correct horse 말"));
    // Supported because a file for the service exists in configDir.
    EXPECT_TRUE(runTask(right.isSupported()));
    EXPECT_TRUE(runTask(right.authenticate(QStringLiteral("why"))));
    // Exactly one prompt, carrying the caller's reason unchanged.
    EXPECT_EQ(m_prompted, QStringList{QStringLiteral("why")});

    // A prefix of the accepted password fails, since the script compares for exact equality.
    auto wrong = make(QByteArray("correct horse"));
    EXPECT_FALSE(runTask(wrong.authenticate(QStringLiteral("why"))));

    auto empty = make(QByteArray());
    EXPECT_FALSE(runTask(empty.authenticate(QStringLiteral("why"))));

    // Any password passes authentication here, yet the denied account stage makes the answer
    // false.
    auto accountRefused = make(QByteArray("anything"), QStringLiteral("velto-deny"));
    EXPECT_FALSE(runTask(accountRefused.authenticate(QStringLiteral("why"))));
}

TEST_F(PamFixture, CancelledPromptFailsWithoutRunningPam)
{
    auto cancelled = make(std::nullopt);
    EXPECT_FALSE(runTask(cancelled.authenticate(QStringLiteral("why"))));
    // The prompt ran once but the marker is absent: a cancelled prompt stops before PAM starts.
    EXPECT_EQ(m_prompted.size(), 1);
    EXPECT_FALSE(pamRan());
}

TEST_F(PamFixture, UnconfiguredServiceIsNotAvailableAndTheUnlockAnswersNo)
{
    // No file of this name exists in configDir.
    auto missing = make(QByteArray("correct horse 말"), QStringLiteral("no-such-service"));
    EXPECT_FALSE(runTask(missing.isSupported()));
    // The authenticator itself reports this case as a LocalAuthError with NotAvailable rather than
    // returning false.
    try {
        runTask(missing.authenticate(QStringLiteral("why")));
        FAIL() << "expected LocalAuthError";
    } catch (const LocalAuthError &e) {
        EXPECT_EQ(e.code(), LocalAuthError::Code::NotAvailable);
    }
    EXPECT_TRUE(m_prompted.isEmpty()); // nobody is asked for a password that cannot be checked

    PamAuthenticator::Options o;
    o.configDir = m_dir.path();
    o.serviceName = QStringLiteral("velto-test");
    EXPECT_FALSE(runTask(PamAuthenticator(nullptr, o).isSupported())); // no way to ask

    // Wrapped in the service, the same NotAvailable error becomes a plain false.
    LocalUnlockService unlock(
        std::make_shared<PamAuthenticator>(make(QByteArray("x"), QStringLiteral("no-such-service"))));
    EXPECT_FALSE(runTask(unlock.authenticate(LocalUnlockService::reverifyReason())));

    // The same service over a configured PAM service answers true, so the false above comes from
    // the missing configuration alone.
    LocalUnlockService working(std::make_shared<PamAuthenticator>(make(QByteArray("correct horse 말"))));
    EXPECT_TRUE(runTask(working.authenticate(LocalUnlockService::reverifyReason())));
}

// ---- the password prompt ------------------------------------------------------------

PasswordPromptDialog *openPrompt()
{
    // Polls the top-level widgets until a visible prompt dialog appears; returns null if runUntil
    // gives up.
    PasswordPromptDialog *found = nullptr;
    runUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<PasswordPromptDialog *>(w); d && d->isVisible())
                found = d;
        return found != nullptr;
    });
    return found;
}

struct PromptResult {
    bool done = false;
    std::optional<QByteArray> value;
};

std::shared_ptr<PromptResult> startPrompt(const QString &reason, QWidget *parent = nullptr)
{
    // Shared between caller and coroutine, so the result outlives whichever of the two finishes
    // first.
    auto r = std::make_shared<PromptResult>();
    // Arguments are passed as coroutine parameters, not captures, because the temporary lambda
    // object is gone after the first suspension while parameters live in the coroutine frame.
    [](QString reason, QWidget *parent, std::shared_ptr<PromptResult> r) -> QCoro::Task<> {
        r->value = co_await PasswordPromptDialog::ask(reason, parent);
        r->done = true;
    }(reason, parent, r);
    return r;
}

TEST(UnlockPasswordPrompt, ShowsTheReasonMasksInputAndHandsOverThePassword)
{
    const QString reason = LocalUnlockService::reverifyReason();
    auto result = startPrompt(reason);
    PasswordPromptDialog *dialog = openPrompt();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->reasonLabel()->text(), reason);
    EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Password);
    // Confirm stays disabled while the field is empty.
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());

    QTest::keyClicks(dialog->passwordField(), QStringLiteral("p"));
    dialog->passwordField()->insert(QStringLiteral("ässword")); // non-ASCII input
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return result->done; }));
    // The whole field text is handed over as UTF-8 bytes.
    EXPECT_EQ(result->value, std::optional<QByteArray>(QStringLiteral("pässword").toUtf8()));
}

TEST(UnlockPasswordPrompt, CancelAndADestroyedParentAnswerAbsent)
{
    auto cancelled = startPrompt(QStringLiteral("r"));
    PasswordPromptDialog *dialog = openPrompt();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->passwordField(), QStringLiteral("typed"));
    // Rejecting counts as cancellation, and the text typed before it is not returned.
    dialog->reject();
    ASSERT_TRUE(runUntil([&] { return cancelled->done; }));
    EXPECT_EQ(cancelled->value, std::nullopt);
    velto::test::spin(20); // let the dialog be deleted

    auto parent = std::make_unique<QWidget>();
    parent->show();
    auto orphaned = startPrompt(QStringLiteral("r"), parent.get());
    ASSERT_TRUE(runUntil([&] { return parent->findChild<PasswordPromptDialog *>() != nullptr; }));
    // Destroying the parent destroys its child dialog; ask must then finish with nullopt instead
    // of waiting forever.
    parent.reset();
    ASSERT_TRUE(runUntil([&] { return orphaned->done; }));
    EXPECT_EQ(orphaned->value, std::nullopt);
}

TEST(UnlockPasswordPrompt, TakingThePasswordClearsTheField)
{
    // Built directly, without ask, so it is never shown.
    PasswordPromptDialog dialog(QStringLiteral("r"));
    QTest::keyClicks(dialog.passwordField(), QStringLiteral("secret"));
    EXPECT_EQ(dialog.takePassword(), QByteArray("secret"));
    // Taking the password empties the field, so the typed text does not stay in the widget.
    EXPECT_TRUE(dialog.passwordField()->text().isEmpty());
}

} // namespace
