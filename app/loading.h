// The loading sequence: everything the scene needs, prepared behind a progress bar.
#pragma once

// Prepares everything the scene needs, drawing the bar as it goes; always true.
bool InitDemo();
