#pragma once

// The message by which a second start tells the running instance that the next drop is a
// hand-off. Every instance registers the same name at start-up and so gets the same number.

// The registered number; 0 until RegisterInstanceMessage, or when the registration failed (the
// program then works without it).
extern int InstanceMessage;

inline constexpr const char* kInstanceMessageName = "MOJW_MESSAGE_1";

// Registers kInstanceMessageName as an event type of this process, once. Needs no QApplication.
void RegisterInstanceMessage();
