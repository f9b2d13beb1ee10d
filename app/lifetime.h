// The end of the program: what start-up made goes away again in an order in
// which no owner gives back something that is already gone.
#pragma once

class CubeAnimation;

// Empties the redraw list, deletes the animation (its settings object gives
// back its face-image references), then destroys every remaining face
// image, shuts video support down and frees the render tables. Copes with
// whatever start-up did not get to; animation is null afterwards.
void ReleaseProgram(CubeAnimation*& animation);
