// A module that has no sources yet.
