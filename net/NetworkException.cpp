#include "NetworkException.h"

NetworkException::NetworkException(const char* text)
    : std::exception(), messageText(text), ownedText(0) {}

NetworkException* NetworkException::withOwnedText(char* text) {
    NetworkException* exception = new NetworkException(text);
    exception->ownedText = text;
    return exception;
}

NetworkException::~NetworkException() throw() { delete[] ownedText; }

const char* NetworkException::getMessage() const { return messageText; }
