#pragma once

// What the person chose when the open note could not be saved as the window closes.
enum class UnsavedCloseChoice {
    retry,    // try the save again
    discard,  // close without the unsaved changes
    keepOpen, // keep the window open with the text
};
