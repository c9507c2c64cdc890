// What the setup screen asks of the update store before a session starts. Until the update store
// exists every start may go ahead and nothing is installing.
export type UpdatePhase = "idle" | "available" | "downloading" | "ready" | "installing";

export const updateGateBeforeSession = (): Promise<boolean> => Promise.resolve(true);

export const useUpdatePhase = (): UpdatePhase => "idle";
