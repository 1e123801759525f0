// The compiled-in scroll message, ending in the single "%" terminator.
#pragma once

// Printable ASCII: a lead-in of spaces and dots, the message, a lead-out of spaces, "%".
extern const char scrollText[];
