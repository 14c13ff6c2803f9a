// The processor's interrupt flag (CLI/STI of pc.h).
#pragma once

// Interrupts enabled, as after power-on.
void reset_cpu();
