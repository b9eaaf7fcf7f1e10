#pragma once
// The recovery phrase step ("/onboarding/recovery"): the twelve words of the new
// account's key, copied or shown as a QR code, then either confirmed by typing
// the first three or postponed after a warning. The words live in memory only.
#include "foundation/app_container.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <array>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velto {

class CheckRow;
class NavigatorModel;
class OnboardingNotifier;
class ProgressRing;
class QrCodeView;

class RecoverySetupScreen : public QWidget {
    Q_OBJECT
public:
    RecoverySetupScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);
    ~RecoverySetupScreen() override;

    bool isSaved() const { return m_saved; }
    bool isVerifying() const { return m_verifying; }
    bool isQrShown() const { return m_qrShown; }

    QWidget *wordGrid() const { return m_grid; }
    QStringList shownWords() const;
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *qrButton() const { return m_qrButton; }
    QrCodeView *qrView() const { return m_qr; }
    CheckRow *savedRow() const { return m_savedRow; }
    QPushButton *verifyButton() const { return m_verifyButton; }
    QLineEdit *wordField(int index) const { return m_fields[size_t(index)]; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *laterButton() const { return m_later; }

    // The words joined by single blanks: what the clipboard and the QR code hold.
    static QString phraseText(const QStringList &words);

    void copyToClipboard();
    void verify();
    void confirmDefer();

protected:
    void changeEvent(QEvent *e) override;

private:
    // The blocks of the page, top to bottom, and what the controls do.
    void buildIntro(QWidget *content, QVBoxLayout *col);
    void buildWordsBlock(QWidget *content, QVBoxLayout *col);
    void buildSavedBlock(QWidget *content, QVBoxLayout *col);
    void buildVerifyBlock(QWidget *content, QVBoxLayout *col);
    void buildLater(QWidget *content, QVBoxLayout *col);
    void wireSignals();
    static QCoro::Task<> runVerify(QPointer<RecoverySetupScreen> self, AppContainer *container, QStringList typed);
    static QCoro::Task<> runDefer(QPointer<RecoverySetupScreen> self, AppContainer *container);
    void render();
    void rebuildWords();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    OnboardingNotifier &m_onboarding;
    bool m_saved = false;
    bool m_verifying = false;
    bool m_qrShown = false;
    bool m_busy = false;
    QStringList m_words;

    QWidget *m_wordsBlock;
    QWidget *m_grid;
    QGridLayout *m_gridLayout;
    QPushButton *m_copy;
    QPushButton *m_qrButton;
    QWidget *m_qrCard;
    QrCodeView *m_qr = nullptr;
    ProgressRing *m_wordsRing;
    QWidget *m_savedBlock;
    CheckRow *m_savedRow;
    QPushButton *m_verifyButton;
    QWidget *m_verifyBlock;
    std::array<QLineEdit *, 3> m_fields{};
    QPushButton *m_confirm;
    QPushButton *m_later;
};

} // namespace velto
