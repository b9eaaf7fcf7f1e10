#pragma once
// What every control of the program does for a keyboard and a screen reader, in one
// place rather than screen by screen:
// - a button's press and toggle actions click it, as a pointer does: a checkable tab,
//   chip or card runs what its click runs instead of only flipping its mark;
// - Enter on a focused button that does not take Enter itself clicks it, as Space does;
// - a pop-up menu closes once one of its entries is triggered, however it was
//   triggered (a screen reader triggers the entry without a click);
// - a scrolling page (a QScrollArea) is no Tab stop of its own: the controls in it are.
// Installed once per application, shortly after it starts; installing again is harmless.
class QMenu;

namespace velto {

void installControlAccess();

} // namespace velto
