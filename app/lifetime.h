// The end of the program: what start-up made goes away again in an order in
// which no owner gives back something that is already gone.
#pragma once

struct RunningMode;

// Empties the redraw list, deletes the mode (its settings give back their
// face-image references), then destroys every remaining face image, shuts
// video support down and frees the render tables. Copes with whatever
// start-up did not get to; mode is null afterwards.
void ReleaseProgram(RunningMode*& mode);
