#pragma once
// A section heading: the title, then optionally a small caption, on one baseline.
#include <QWidget>
#include <optional>

class QLabel;

namespace velto {

class VeltoSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit VeltoSectionHeader(const QString &title, std::optional<QString> caption = std::nullopt,
                                QWidget *parent = nullptr);
    QLabel *titleLabel() const { return m_title; }
    QLabel *captionLabel() const { return m_caption; } // null without a caption

private:
    QLabel *m_title;
    QLabel *m_caption = nullptr;
};

} // namespace velto
