// Pointer controls: a left press on the set button or, in set mode, on a digit arrow.
#ifndef BRINDLE_CONTROLS_H
#define BRINDLE_CONTROLS_H

// Called by handleEvent with a left-button press in `event`.
void handleClick();
// Called by handleClick: in set mode, steps every preset digit whose arrow holds the press.
void handleArrows();

#endif
