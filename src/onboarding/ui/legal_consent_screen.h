#pragma once
// The consent step ("/onboarding/consent"): the terms of service and the privacy
// policy, each of which must be read to its end before its consent can be given,
// the optional marketing consent, and the under-14 question that needs a
// guardian's consent before the user may go on.
#include "foundation/app_container.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace velto {

class CheckRow;
class NavigatorModel;
class OnboardingNotifier;

// One consent: a checkbox, its label, a "필수" tag when required; a tap anywhere
// on the row flips it. A row that is not enabled is faded and does not react.
class ConsentRow : public QWidget {
    Q_OBJECT
public:
    ConsentRow(const QString &korean, const QString &english, bool required, QWidget *parent = nullptr);
    void setValue(bool value);
    bool value() const;
    void setRowEnabled(bool enabled);
    bool isRowEnabled() const { return m_enabled; }
    QCheckBox *checkBox() const;
    CheckRow *row() const { return m_row; }

signals:
    void changed(bool value);

private:
    CheckRow *m_row;
    bool m_enabled = true;
};

// A pill that is either selected (filled) or not.
class AgeToggleButton : public QWidget {
    Q_OBJECT
public:
    AgeToggleButton(const QString &korean, const QString &english, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QPushButton *button() const { return m_button; }

signals:
    void tapped();

private:
    void restyle();
    QPushButton *m_button;
    bool m_selected = false;
};

class LegalConsentScreen : public QWidget {
    Q_OBJECT
public:
    // How close to its end a document counts as read.
    static constexpr int kReadSlackPx = 40;

    LegalConsentScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    bool isRead(int document) const { return m_read[size_t(document)]; }
    QTabWidget *tabs() const { return m_tabs; }
    QScrollArea *document(int index) const { return m_scroll[size_t(index)]; }
    ConsentRow *termsRow() const { return m_terms; }
    ConsentRow *privacyRow() const { return m_privacy; }
    ConsentRow *marketingRow() const { return m_marketing; }
    AgeToggleButton *noButton() const { return m_no; }
    AgeToggleButton *yesButton() const { return m_yes; }
    QPushButton *continueButton() const { return m_continue; }

    // The guardian consent page pushed by "네", while it is open.
    quint64 guardianPage() const { return m_guardianPage; }

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void onScroll(int index);
    void checkAllFit();
    void render();
    void openGuardianConsent();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    OnboardingNotifier &m_onboarding;
    std::array<bool, 2> m_read{false, false};
    std::array<QScrollArea *, 2> m_scroll{};
    QTabWidget *m_tabs;
    ConsentRow *m_terms;
    ConsentRow *m_privacy;
    ConsentRow *m_marketing;
    AgeToggleButton *m_no;
    AgeToggleButton *m_yes;
    QPushButton *m_continue;
    bool m_firstShown = false;
    quint64 m_guardianPage = 0;
};

} // namespace velto
