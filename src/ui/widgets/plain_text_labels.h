#pragma once
// Text that other people or the service wrote (a handle, a room's topic, a name) is
// shown as it stands. A QLabel left at Qt's automatic format would take "<b>" or
// "<img src=...>" in such a text as markup, and draw or load what it names. So the
// rule is the other way round: a label meant to hold markup says so (Qt::RichText),
// and every label still at the automatic format is made plain when it is first
// polished, before it is laid out or shown.
class QCoreApplication;

namespace velto {

// Puts the rule in force for the whole application; calling it again does nothing.
void installPlainTextLabels(QCoreApplication *app);

} // namespace velto
