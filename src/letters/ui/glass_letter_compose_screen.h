#pragma once
// Writing a glass letter: at most 140 units of text, up to two interest tags in the
// order picked, and two optional audience filters. Sending floats the letter and
// puts the waiting screen in this screen's place. Pending: an earlier letter still
// waits, so nothing can be typed, picked or sent.
#include <QList>
#include <QWidget>
#include <QCoroTask>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace velto {

class AppContainer;
class GlassLettersApiService;
class LetterTextEdit;
class NavigatorModel;
class VeltoBusyButton;

class GlassLetterComposeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTags = 2;

    GlassLetterComposeScreen(AppContainer &c, NavigatorModel &nav, bool pending, QWidget *parent = nullptr);

    bool isPending() const { return m_pending; }
    bool canSend() const;
    QStringList selectedTags() const { return m_tags; }
    LetterTextEdit *field() const { return m_field; }
    QLabel *counter() const { return m_counter; }
    QList<QPushButton *> tagChips() const { return m_chips; }
    QComboBox *genderBox() const { return m_gender; }
    QComboBox *ageBox() const { return m_age; }
    VeltoBusyButton *sendButton() const { return m_send; }
    QLabel *pendingNotice() const { return m_notice; }

    void toggleTag(const QString &tag);
    void send();

private:
    static QCoro::Task<> runSend(QPointer<GlassLetterComposeScreen> self, std::shared_ptr<GlassLettersApiService> api,
                                 QString body, QStringList tags, std::optional<QString> gender,
                                 std::optional<QString> age);
    void refresh();

    NavigatorModel &m_nav;
    std::shared_ptr<GlassLettersApiService> m_api;
    bool m_pending;
    bool m_sending = false;
    QStringList m_tags;
    LetterTextEdit *m_field;
    QLabel *m_counter;
    QLabel *m_notice = nullptr;
    QList<QPushButton *> m_chips;
    QComboBox *m_gender;
    QComboBox *m_age;
    VeltoBusyButton *m_send;
};

} // namespace velto
