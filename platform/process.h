// The process the demo runs in: what must hold before anything else starts.
#pragma once

// Opens /dev/null on each of the descriptors 0-2 that is closed, so that no file or connection
// opened later becomes one of them and receives what libraries write to stdout or stderr.
void OpenStandardDescriptors();
