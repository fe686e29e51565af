#pragma once

#include <QStringList>

namespace vx {
class About;
}

using namespace vx;

// What is wrong with the shown About box's layout, one line per fault, empty when nothing is: a widget
// outside the box or over another, a text cut short, the credits leaving a large part of the box empty.
QStringList aboutLayoutProblems(const About& about);
