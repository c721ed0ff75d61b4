// The input and output meters, fed with every frame.

export const meterUI = { set() {} };

export function createMeters() {
    return null;
}
