#pragma once

// The application-wide settings of start-up, after the application object exists and before
// the first window: Qt's Japanese texts, the Japanese faces, the title and the help address,
// and the descriptors held back for the error box.
void ConfigureApplication();
