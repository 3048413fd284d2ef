// The story page: the HTML file the story view shows. Its text is built
// here from the story, the source's name, the time stamp and the stored
// font; every outside text enters escaped, and only "http://" addresses
// become links.
//
// The file lives in the user's private runtime folder (never the shared
// temporary folder), one per main window, and is written as a new file
// renamed into place, so a link planted under its name is never followed.
#pragma once

#include <string>

namespace tw::zuvu {

// The page's file name for a main window handle (any value that tells two
// windows apart); empty when the private folder cannot be had.
std::string StoryPagePath(const void* mainWindow);

// The story text of a first writing (LF-separated, trimmed) for the page:
// escaped, each LF as " <BR>", addresses as links.
std::string PrepareStoryText(const std::string& story);
// The stored story text (CR LF lines) for a rewrite: escaped, LF as "<BR>",
// no links.
std::string PrepareRewriteText(const std::string& storyText);
// Turns "http://" and "www." addresses of escaped text into links.
std::string LinkAddresses(const std::string& text);

// The style block from the stored font ("...\Zuvu\FontConfig").
std::string BuildStyleBlock();

// The page text for a prepared story, source name and time stamp.
std::string StoryPageText(const std::string& preparedStory, const std::string& sourceName,
                          const std::string& timeStamp);

// Writes text to path through a new file in the same folder renamed into
// place; false on any failure (nothing is left behind).
bool WriteFileReplacing(const std::string& path, const std::string& text);

} // namespace tw::zuvu
