// The anchor of the shared precompiled test header: it compiles the header once.
